Channel008:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel009:
		.db		$f0
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
		.db		$10
		.db		$30
		.db		$e4
		.db		$30
		.db		$30
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin Track004--------
Track004:
		.db		$01
		.db		LOW(Channel009)
		.db		HIGH(Channel009)
;--------End Track004--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track004)
		.db		HIGH(Track004)
;-----------End Track Index Table--------
