Channel008:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
m:
		.db		$f0
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
		.db		$ff
Channel009:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel010:
		.db		$f0
		.db		LOW(Channel009)
		.db		HIGH(Channel009)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
		.db		$ff
Channel011:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
plain:
		.db		$f0
		.db		LOW(Channel011)
		.db		HIGH(Channel011)
		.db		$dc
		.db		$18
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

;--------Begin my--------
my:
		.db		$01
		.db		LOW(m)
		.db		HIGH(m)
;--------End my--------

;--------Begin nd--------
nd:
		.db		$01
		.db		LOW(Channel010)
		.db		HIGH(Channel010)
;--------End nd--------

;--------Begin verse--------
verse:
		.db		$01
		.db		LOW(plain)
		.db		HIGH(plain)
;--------End verse--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(my)
		.db		HIGH(my)
		.db		LOW(nd)
		.db		HIGH(nd)
		.db		LOW(verse)
		.db		HIGH(verse)
;-----------End Track Index Table--------
