Channel004:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel005:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$db
		.db		$8c
		.db		$50
		.db		$30
		.db		$ff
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
		.db		$60
		.db		$30
		.db		$ff
Channel008:
		.db		$f0
		.db		LOW(Channel006)
		.db		HIGH(Channel006)
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$008c
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin Track001--------
Track001:
		.db		$01
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
;--------End Track001--------

;--------Begin SubTr001--------
SubTr001:
		.db		$8c
		.db		LOW(Channel007)
		.db		HIGH(Channel007)
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
;--------End SubTr001--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track001)
		.db		HIGH(Track001)
		.db		LOW(SubTr001)
		.db		HIGH(SubTr001)
;-----------End Track Index Table--------
