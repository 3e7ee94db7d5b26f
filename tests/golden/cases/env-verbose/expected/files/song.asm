WAVE_TAB:
Wave000:					;0
	.db		$08
	.db		$01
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
;----- end Wave000 ----
;-----end WAVE_TAB -----

PITCH_TAB:
p1:				; 0
	.db	$01
	.db	$80
;----- end p1 ----
Pitch000:				; 1
	.db	$03
	.db	$80
;----- end Pitch000 ----
;----end PITCH_TAB----

FREQ_TAB:
Freq000:					;0
	.db	$FC
	.db	$01
	.db	$00
	.db	$ff
;---- end Freq000 -----
;----END FREQ_TAB----

MODU_TAB:
Mod000:					;0
	.db	$02
	.db	$80
;----- end Mod000 ----
;----end MODU_TAB----

PITCH_IX:
		.db		LOW(p1)
		.db		HIGH(p1)
		.db		LOW(Pitch000)
		.db		HIGH(Pitch000)
;----end PITCH_IX----

FREQ_IX:
		.db		LOW(Freq000)
		.db		HIGH(Freq000)
;----END FREQ_IX----

MODU_IX:
		.db		LOW(Mod000)
		.db		HIGH(Mod000)
;----end MODU_IX----

DRUM_TAB:		=		$0000
WAVE_BASE:		=		Wave000
		.db		LOW(Wave000)
		.db		HIGH(Wave000)
N_WAVES:			=		1

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
