Channel000:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel001:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$d1
		.db		$d7
		.db		$d4
		.db		$d8
		.db		$d9
		.db		$dc
		.db		$00
		.db		$dc
		.db		$1f
		.db		$dc
		.db		$0c
		.db		$dd
		.db		$3c
		.db		$dd
		.db		$f2
		.db		$dd
		.db		$0f
		.db		$dd
		.db		$f0
		.db		$dd
		.db		$ff
		.db		$dd
		.db		$70
		.db		$dd
		.db		$f0
		.db		$de
		.db		$08
		.db		$de
		.db		$08
		.db		$de
		.db		$01
		.db		$de
		.db		$08
		.db		$db
		.db		$23
		.db		$db
		.db		$ff
		.db		$db
		.db		$78
		.db		$f8
		.db		$00
		.db		$f8
		.db		$00
		.db		$ff
Channel002:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$f8
		.db		$01
		.db		$f8
		.db		$02
		.db		$f8
		.db		$00
		.db		$f8
		.db		$00
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0078
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin Track000--------
Track000:
		.db		$14
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
;--------End Track000--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track000)
		.db		HIGH(Track000)
;-----------End Track Index Table--------
