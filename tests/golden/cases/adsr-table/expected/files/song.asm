FREQ_TAB:
piano:					;5
	.db	$FB
	.db	$05
	.db	$00
	.db	$FC
	.db	$1f
	.db	$00
	.db	$0a
	.db	$fe
	.db	$ff
	.db	$ff
;---- end piano -----
Freq000:					;0
	.db	$FB
	.db	$05
	.db	$00
	.db	$FC
	.db	$1f
	.db	$00
	.db	$0a
	.db	$fe
	.db	$ff
	.db	$ff
;---- end Freq000 -----
Freq001:					;1
	.db	$0a
	.db	$05
	.db	$00
	.db	$0a
	.db	$05
	.db	$00
	.db	$ff
;---- end Freq001 -----
Freq002:					;9
	.db	$FB
	.db	$2c
	.db	$01
	.db	$ff
;---- end Freq002 -----
silent:					;2
	.db	$ff
;---- end silent -----
stack:					;1
	.db	$FC
	.db	$0a
	.db	$00
	.db	$FC
	.db	$14
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$01
	.db	$01
	.db	$00
	.db	$FC
	.db	$d4
	.db	$fe
	.db	$ff
	.db	$ff
	.db	$ff
	.db	$00
	.db	$00
	.db	$00
	.db	$ff
;---- end stack -----
;----END FREQ_TAB----


PITCH_IX:		=		$0000
FREQ_IX:
		.db		LOW(piano)
		.db		HIGH(piano)
		.db		LOW(Freq000)
		.db		HIGH(Freq000)
		.db		LOW(Freq001)
		.db		HIGH(Freq001)
		.db		LOW(Freq002)
		.db		HIGH(Freq002)
		.db		LOW(silent)
		.db		HIGH(silent)
		.db		LOW(stack)
		.db		HIGH(stack)
;----END FREQ_IX----

MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
