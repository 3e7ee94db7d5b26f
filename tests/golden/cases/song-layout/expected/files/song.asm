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
		.db		$10
		.db		$30
		.db		$ff
lead:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$db
		.db		$78
		.db		$30
		.db		$30
		.db		$ff
Channel002:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$db
		.db		$64
		.db		$10
		.db		$0c
		.db		$ff
Channel003:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel004:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
		.db		$50
		.db		$30
		.db		$ff
Channel005:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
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
TEMPO:			=		$0078
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin first--------
first:
		.db		$0b
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
		.db		LOW(lead)
		.db		HIGH(lead)
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
;--------End first--------

;--------Begin SubTr000--------
SubTr000:
		.db		$b0
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
;--------End SubTr000--------

;--------Begin Track000--------
Track000:
		.db		$00
;--------End Track000--------

;--------Begin fx--------
fx:
		.db		$80
;--------End fx--------

;--------Begin last--------
last:
		.db		$04
		.db		LOW(Channel009)
		.db		HIGH(Channel009)
;--------End last--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(first)
		.db		HIGH(first)
		.db		LOW(SubTr000)
		.db		HIGH(SubTr000)
		.db		LOW(Track000)
		.db		HIGH(Track000)
		.db		LOW(fx)
		.db		HIGH(fx)
		.db		LOW(last)
		.db		HIGH(last)
;-----------End Track Index Table--------
