Channel002:
		.db		$f1
		.db		$ff
up2:
		.db		$d8
		.db		$d8
		.db		$f1
		.db		$ff
lead:
		.db		$f0
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		$dc
		.db		$18
		.db		$d6
		.db		$10
		.db		$30
		.db		$d8
		.db		$10
		.db		$30
		.db		$d8
		.db		$10
		.db		$30
		.db		$d9
		.db		$10
		.db		$30
		.db		$d2
		.db		$10
		.db		$30
		.db		$d9
		.db		$10
		.db		$30
		.db		$d9
		.db		$d9
		.db		$10
		.db		$30
		.db		$d7
		.db		$d8
		.db		$d9
		.db		$10
		.db		$30
		.db		$d6
		.db		$f0
		.db		LOW(up2)
		.db		HIGH(up2)
		.db		$10
		.db		$30
		.db		$d3
		.db		$e3
		.db		$02
		.db		$d8
		.db		$10
		.db		$30
		.db		$e4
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

;--------Begin tune--------
tune:
		.db		$01
		.db		LOW(lead)
		.db		HIGH(lead)
;--------End tune--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(tune)
		.db		HIGH(tune)
;-----------End Track Index Table--------
