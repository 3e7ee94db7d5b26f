Channel002:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel003:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$10
		.db		$30
		.db		$ff
WAVE_TAB:
Wave001:					;1
	.db		$01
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
;----- end Wave001 ----
;-----end WAVE_TAB -----


PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		Wave001
		.db		LOW(Wave001)
		.db		HIGH(Wave001)
N_WAVES:			=		1

;--------Begin Track001--------
Track001:
		.db		$01
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
;--------End Track001--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track001)
		.db		HIGH(Track001)
;-----------End Track Index Table--------
