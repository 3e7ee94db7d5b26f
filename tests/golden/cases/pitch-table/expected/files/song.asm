PITCH_TAB:
Pitch000:				; 0
	.db	$80
	.db	$7f
	.db	$80
;----- end Pitch000 ----
up:				; 0
	.db	$01
	.db	$02
	.db	$03
	.db	$80
;----- end up ----
long:				; 1
	.db	$9c
	.db	$a3
	.db	$aa
	.db	$b1
	.db	$b8
	.db	$bf
	.db	$c6
	.db	$cd
	.db	$d4
	.db	$db
	.db	$e2
	.db	$e9
	.db	$f0
	.db	$f7
	.db	$fe
	.db	$05
	.db	$0c
	.db	$13
	.db	$1a
	.db	$21
	.db	$28
	.db	$2f
	.db	$36
	.db	$3d
	.db	$44
	.db	$4b
	.db	$52
	.db	$59
	.db	$60
	.db	$9f
	.db	$a6
	.db	$ad
	.db	$b4
	.db	$bb
	.db	$c2
	.db	$c9
	.db	$d0
	.db	$d7
	.db	$de
	.db	$e5
	.db	$ec
	.db	$f3
	.db	$fa
	.db	$01
	.db	$08
	.db	$0f
	.db	$16
	.db	$1d
	.db	$24
	.db	$2b
	.db	$32
	.db	$39
	.db	$40
	.db	$47
	.db	$4e
	.db	$55
	.db	$5c
	.db	$63
	.db	$a2
	.db	$a9
	.db	$b0
	.db	$b7
	.db	$be
	.db	$c5
	.db	$cc
	.db	$d3
	.db	$da
	.db	$e1
	.db	$e8
	.db	$ef
	.db	$f6
	.db	$fd
	.db	$04
	.db	$0b
	.db	$12
	.db	$19
	.db	$20
	.db	$27
	.db	$2e
	.db	$35
	.db	$3c
	.db	$43
	.db	$4a
	.db	$51
	.db	$58
	.db	$80
;----- end long ----
last:				; 2
	.db	$ff
	.db	$80
;----- end last ----
;----end PITCH_TAB----

PITCH_IX:
		.db		LOW(Pitch000)
		.db		HIGH(Pitch000)
		.db		LOW(up)
		.db		HIGH(up)
		.db		LOW(long)
		.db		HIGH(long)
		.db		LOW(last)
		.db		HIGH(last)
;----end PITCH_IX----

FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
