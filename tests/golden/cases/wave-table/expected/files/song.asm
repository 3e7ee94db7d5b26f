WAVE_TAB:
Wave000:					;0
	.db		$00
	.db		$01
	.db		$02
	.db		$03
	.db		$04
	.db		$05
	.db		$06
	.db		$07
	.db		$08
	.db		$09
	.db		$0a
	.db		$0b
	.db		$0c
	.db		$0d
	.db		$0e
	.db		$0f
	.db		$10
	.db		$11
	.db		$12
	.db		$13
	.db		$14
	.db		$15
	.db		$16
	.db		$17
	.db		$18
	.db		$19
	.db		$1a
	.db		$1b
	.db		$1c
	.db		$1d
	.db		$1e
	.db		$1f
;----- end Wave000 ----
short:					;2
	.db		$01
	.db		$02
	.db		$03
	.db		$04
	.db		$05
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
;----- end short ----
tail:					;1
	.db		$1f
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
;----- end tail ----
;-----end WAVE_TAB -----


PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
WAVE_BASE:		=		Wave000
		.db		LOW(Wave000)
		.db		HIGH(Wave000)
		.db		LOW(short)
		.db		HIGH(short)
		.db		LOW(tail)
		.db		HIGH(tail)
N_WAVES:			=		4

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
