Channel004:
		.db		$f1
		.db		$ff
fill:
		.db		$10
		.db		$18
		.db		$f1
		.db		$ff
lead:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$10
		.db		$30
		.db		$f0
		.db		LOW(fill)
		.db		HIGH(fill)
fill:
		.db		$ff
Channel005:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
TEMPO:
		.db		$f0
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
		.db		$50
		.db		$30
		.db		$ff
WAVE_TAB:
lead:					;1
	.db		$00
	.db		$1f
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
;----- end lead ----
;-----end WAVE_TAB -----

FREQ_TAB:
th:					;4
	.db	$FC
	.db	$00
	.db	$7c
	.db	$ff
;---- end th -----
;----END FREQ_TAB----

MODU_TAB:
th:					;4
	.db	$01
	.db	$02
	.db	$80
;----- end th ----
;----end MODU_TAB----


PITCH_IX:		=		$0000
FREQ_IX:
		.db		LOW(th)
		.db		HIGH(th)
;----END FREQ_IX----

MODU_IX:
		.db		LOW(th)
		.db		HIGH(th)
;----end MODU_IX----

DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		lead
		.db		LOW(lead)
		.db		HIGH(lead)
N_WAVES:			=		1

;--------Begin tune--------
tune:
		.db		$01
		.db		LOW(lead)
		.db		HIGH(lead)
;--------End tune--------

;--------Begin tune--------
tune:
		.db		$01
		.db		LOW(TEMPO)
		.db		HIGH(TEMPO)
;--------End tune--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(tune)
		.db		HIGH(tune)
		.db		LOW(tune)
		.db		HIGH(tune)
;-----------End Track Index Table--------
