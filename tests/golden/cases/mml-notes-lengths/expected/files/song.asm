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
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$80
		.db		$30
		.db		$a0
		.db		$30
		.db		$c0
		.db		$30
		.db		$20
		.db		$30
		.db		$40
		.db		$30
		.db		$60
		.db		$30
		.db		$50
		.db		$30
		.db		$c0
		.db		$30
		.db		$10
		.db		$30
		.db		$10
		.db		$30
		.db		$10
		.db		$30
		.db		$10
		.db		$24
		.db		$10
		.db		$54
		.db		$10
		.db		$12
		.db		$10
		.db		$20
		.db		$10
		.db		$01
		.db		$10
		.db		$00
		.db		$10
		.db		$00
		.db		$10
		.db		$30
		.db		$da
		.db		$10
		.db		$18
		.db		$00
		.db		$60
		.db		$00
		.db		$30
		.db		$00
		.db		$00
		.db		$10
		.db		$24
		.db		$10
		.db		$36
		.db		$10
		.db		$00
		.db		$10
		.db		$30
		.db		$10
		.db		$30
		.db		$20
		.db		$30
		.db		$d0
		.db		$0c
		.db		$13
		.db		$13
		.db		$07
		.db		$10
		.db		$1f
		.db		$1f
		.db		$17
		.db		$1f
		.db		$1f
		.db		$03
		.db		$d0
		.db		$00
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

;--------Begin Track000--------
Track000:
		.db		$01
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
;--------End Track000--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track000)
		.db		HIGH(Track000)
;-----------End Track Index Table--------
