Channel002:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
a:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$e6
		.db		$00
		.db		$10
		.db		$30
		.db		$ff
FREQ_TAB:
Freq002:					;2
	.db	$FC
	.db	$00
	.db	$7c
	.db	$fb
	.db	$ff
	.db	$ff
	.db	$14
	.db	$f6
	.db	$ff
	.db	$ff
	.db	$00
	.db	$00
	.db	$ff
;---- end Freq002 -----
;----END FREQ_TAB----

MODU_TAB:
Mod002:					;2
	.db	$01
	.db	$02
	.db	$80
	.db	$ff
	.db	$80
;----- end Mod002 ----
;----end MODU_TAB----


PITCH_IX:		=		$0000
FREQ_IX:
		.db		LOW(Freq002)
		.db		HIGH(Freq002)
;----END FREQ_IX----

MODU_IX:
		.db		LOW(Mod002)
		.db		HIGH(Mod002)
;----end MODU_IX----

DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin t--------
t:
		.db		$01
		.db		LOW(a)
		.db		HIGH(a)
;--------End t--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(t)
		.db		HIGH(t)
;-----------End Track Index Table--------
