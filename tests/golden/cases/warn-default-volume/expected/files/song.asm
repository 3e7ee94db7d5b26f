Channel004:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
lead:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$ff
bass:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$00
		.db		$30
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$ff
Channel005:
		.db		$dc
		.db		$14
		.db		$f1
		.db		$ff
quiet:
		.db		$f0
		.db		LOW(Channel005)
		.db		HIGH(Channel005)
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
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
		.db		$03
		.db		LOW(lead)
		.db		HIGH(lead)
		.db		LOW(bass)
		.db		HIGH(bass)
;--------End tune--------

;--------Begin other--------
other:
		.db		$01
		.db		LOW(quiet)
		.db		HIGH(quiet)
;--------End other--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(tune)
		.db		HIGH(tune)
		.db		LOW(other)
		.db		HIGH(other)
;-----------End Track Index Table--------
