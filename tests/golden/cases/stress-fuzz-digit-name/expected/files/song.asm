WAVE_TAB:
4TRACK_IXE:					;0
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
	.db		$00
;----- end 4TRACK_IXE ----
;-----end WAVE_TAB -----


PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
WAVE_BASE:		=		4TRACK_IXE
		.db		LOW(4TRACK_IXE)
		.db		HIGH(4TRACK_IXE)
N_WAVES:			=		1

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
