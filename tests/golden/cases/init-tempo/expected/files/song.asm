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
		.db		$db
		.db		$78
		.db		$10
		.db		$30
		.db		$ff
Channel002:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$db
		.db		$64
		.db		$ff
Channel003:
		.db		$db
		.db		$82
		.db		$f1
		.db		$ff
Channel004:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
		.db		$db
		.db		$96
		.db		$ff
Channel005:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
		.db		$10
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
		.db		$10
		.db		$30
		.db		$ff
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
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0082
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin first--------
first:
		.db		$05
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
;--------End first--------

;--------Begin second--------
second:
		.db		$0a
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
;--------End second--------

;--------Begin SubTr000--------
SubTr000:
		.db		$81
		.db		LOW(Channel007)
		.db		HIGH(Channel007)
;--------End SubTr000--------

;--------Begin third--------
third:
		.db		$10
		.db		LOW(Channel009)
		.db		HIGH(Channel009)
;--------End third--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(first)
		.db		HIGH(first)
		.db		LOW(second)
		.db		HIGH(second)
		.db		LOW(SubTr000)
		.db		HIGH(SubTr000)
		.db		LOW(third)
		.db		HIGH(third)
;-----------End Track Index Table--------
