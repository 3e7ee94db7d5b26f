
PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin cr--------
cr:
		.db		$00
;--------End cr--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(cr)
		.db		HIGH(cr)
;-----------End Track Index Table--------
