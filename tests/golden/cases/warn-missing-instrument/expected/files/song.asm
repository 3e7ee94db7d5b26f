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
		.db		$e5
		.db		$00
		.db		$e5
		.db		$03
		.db		$e6
		.db		$00
		.db		$e6
		.db		$05
		.db		$e7
		.db		$00
		.db		$10
		.db		$30
		.db		$ff
drums:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$f8
		.db		$01
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$10
		.db		$30
		.db		$ff
WAVE_TAB:
Wave002:					;0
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
;----- end Wave002 ----
;-----end WAVE_TAB -----

FREQ_TAB:
Freq002:					;2
	.db	$FC
	.db	$00
	.db	$7c
	.db	$ff
;---- end Freq002 -----
;----END FREQ_TAB----

MODU_TAB:
;----end MODU_TAB----

;--------percussion-----------
perc000:
	.db	$f0
perc001:
	.db	$f0
perc002:
	.db	$f0
perc003:
	.db	$0a
	.db	$f0
perc004:
	.db	$f0
perc005:
	.db	$f0
perc006:
	.db	$f0
perc007:
	.db	$f0
perc008:
	.db	$f0
perc009:
	.db	$f0
perc010:
	.db	$f0
perc011:
	.db	$f0
;--------end percussion-----------

PITCH_IX:		=		$0000
FREQ_IX:
		.db		LOW(Freq002)
		.db		HIGH(Freq002)
;----END FREQ_IX----

MODU_IX:
;----end MODU_IX----

DRUM_TAB:
		.db		LOW(perc003)
		.db		HIGH(perc003)
		.db		LOW(perc004)
		.db		HIGH(perc004)
		.db		LOW(perc005)
		.db		HIGH(perc005)
		.db		LOW(perc006)
		.db		HIGH(perc006)
		.db		LOW(perc007)
		.db		HIGH(perc007)
		.db		LOW(perc008)
		.db		HIGH(perc008)
		.db		LOW(perc009)
		.db		HIGH(perc009)
		.db		LOW(perc010)
		.db		HIGH(perc010)
		.db		LOW(perc011)
		.db		HIGH(perc011)
		.db		LOW(perc000)
		.db		HIGH(perc000)
		.db		LOW(perc001)
		.db		HIGH(perc001)
		.db		LOW(perc002)
		.db		HIGH(perc002)
TEMPO:			=		$0000
WAVE_BASE:		=		Wave002
		.db		LOW(Wave002)
		.db		HIGH(Wave002)
N_WAVES:			=		1

;--------Begin t--------
t:
		.db		$11
		.db		LOW(a)
		.db		HIGH(a)
		.db		LOW(drums)
		.db		HIGH(drums)
;--------End t--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(t)
		.db		HIGH(t)
;-----------End Track Index Table--------
