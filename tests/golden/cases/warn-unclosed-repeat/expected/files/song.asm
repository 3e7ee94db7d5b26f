Channel002:
		.db		$f1
		.db		$ff
fill:
		.db		$e3
		.db		$02
		.db		$10
		.db		$18
		.db		$f1
		.db		$ff
a:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$e3
		.db		$02
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$e4
		.db		$e3
		.db		$04
		.db		$50
		.db		$30
		.db		$e2
		.db		$60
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
