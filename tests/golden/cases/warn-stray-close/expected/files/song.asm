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
		.db		$10
		.db		$30
		.db		$e4
		.db		$30
		.db		$30
		.db		$e3
		.db		$02
		.db		$50
		.db		$30
		.db		$e4
		.db		$60
		.db		$30
		.db		$e1
		.db		$80
		.db		$30
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin t--------
t:
		.db		$01
		.db		LOW(a)
		.db		HIGH(a)
;--------End t--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(t)
		.db		HIGH(t)
;-----------End Track Index Table--------
