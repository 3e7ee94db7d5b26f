WAVE_TAB:
Wave000:					;0
	.db		$01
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
	.db		$00
;----- end Wave000 ----
Wave001:					;1
	.db		$02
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
	.db		$00
;----- end Wave001 ----
;-----end WAVE_TAB -----

MODU_TAB:
Mod000:					;0
	.db	$03
	.db	$80
;----- end Mod000 ----
;----end MODU_TAB----


PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:
		.db		LOW(Mod000)
		.db		HIGH(Mod000)
;----end MODU_IX----

DRUM_TAB:		=		$0000
WAVE_BASE:		=		Wave000
		.db		LOW(Wave000)
		.db		HIGH(Wave000)
		.db		LOW(Wave001)
		.db		HIGH(Wave001)
N_WAVES:			=		2

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
