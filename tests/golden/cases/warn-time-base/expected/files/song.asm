Channel002:
		.db		$f1
		.db		$ff
riff:
		.db		$10
		.db		$18
		.db		$30
		.db		$18
		.db		$f1
		.db		$ff
tail:
		.db		$50
		.db		$18
		.db		$60
		.db		$18
		.db		$f1
		.db		$ff
a:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$d0
		.db		$0c
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$f0
		.db		LOW(tail)
		.db		HIGH(tail)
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
