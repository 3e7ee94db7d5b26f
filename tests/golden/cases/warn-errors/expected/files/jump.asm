Channel006:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel007:
		.db		$f0
		.db		LOW(Channel006)
		.db		HIGH(Channel006)
		.db		$10
		.db		$30
		.db		$ef
		.db		LOW(nowhere)
		.db		HIGH(nowhere)
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin Track003--------
Track003:
		.db		$01
		.db		LOW(Channel007)
		.db		HIGH(Channel007)
;--------End Track003--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track003)
		.db		HIGH(Track003)
;-----------End Track Index Table--------
