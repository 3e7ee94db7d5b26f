Channel004:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
S:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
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
lead:
		.db		$f0
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin S--------
S:
		.db		$01
		.db		LOW(S)
		.db		HIGH(S)
;--------End S--------

;--------Begin Track002--------
Track002:
		.db		$01
		.db		LOW(lead)
		.db		HIGH(lead)
;--------End Track002--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(S)
		.db		HIGH(S)
		.db		LOW(Track002)
		.db		HIGH(Track002)
;-----------End Track Index Table--------
