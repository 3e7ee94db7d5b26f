;----------header-----------
hdr:
		.db		LOW(TRACK_IX)
		.db		HIGH(TRACK_IX)
		.db		LOW(PITCH_IX)
		.db		HIGH(PITCH_IX)
		.db		LOW(FREQ_IX)
		.db		HIGH(FREQ_IX)
		.db		LOW(MODU_IX)
		.db		HIGH(MODU_IX)
		.db		LOW(DRUM_TAB)
		.db		HIGH(DRUM_TAB)
		.dw		TEMPO
		.dw		N_WAVES
		.db		LOW(WAVE_BASE)
		.db		HIGH(WAVE_BASE)
;--------end header ---------
Channel000:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel001:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$e5
		.db		$00
		.db		$10
		.db		$30
		.db		$ff
WAVE_TAB:
saw:					;0
	.db		$00
	.db		$02
	.db		$04
	.db		$06
	.db		$08
	.db		$0a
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
;----- end saw ----
;-----end WAVE_TAB -----

;--------percussion-----------
perc000:
	.db	$f0
perc001:
	.db	$f0
perc002:
	.db	$f0
perc003:
	.db	$c0
	.db	$01
	.db	$b3
	.db	$88
	.db	$e0
	.db	$00
	.db	$f0
perc004:
	.db	$f0
perc005:
	.db	$c0
	.db	$02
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
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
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
WAVE_BASE:		=		saw
		.db		LOW(saw)
		.db		HIGH(saw)
N_WAVES:			=		1

;--------Begin Track000--------
Track000:
		.db		$01
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
;--------End Track000--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track000)
		.db		HIGH(Track000)
;-----------End Track Index Table--------
