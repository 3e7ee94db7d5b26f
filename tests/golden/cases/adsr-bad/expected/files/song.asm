FREQ_TAB:
Freq000:					;0
	.db	$FB
	.db	$01
	.db	$00
	.db	$FC
	.db	$01
	.db	$00
	.db	$03
	.db	$04
	.db	$00
	.db	$ff
;---- end Freq000 -----
;----END FREQ_TAB----


PITCH_IX:		=		$0000
FREQ_IX:
		.db		LOW(Freq000)
		.db		HIGH(Freq000)
;----END FREQ_IX----

MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
