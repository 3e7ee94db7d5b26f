;----------header-----------
tune_hdr:
		.db		LOW(tune_TRACK_IX)
		.db		HIGH(tune_TRACK_IX)
		.db		LOW(tune_PITCH_IX)
		.db		HIGH(tune_PITCH_IX)
		.db		LOW(tune_FREQ_IX)
		.db		HIGH(tune_FREQ_IX)
		.db		LOW(tune_MODU_IX)
		.db		HIGH(tune_MODU_IX)
		.db		LOW(tune_DRUM_TAB)
		.db		HIGH(tune_DRUM_TAB)
		.dw		tune_TEMPO
		.dw		tune_N_WAVES
		.db		LOW(tune_WAVE_BASE)
		.db		HIGH(tune_WAVE_BASE)
;--------end header ---------
tune_Channel000:
		.db		$db
		.db		$96
		.db		$f1
		.db		$ff
tune_lead:
		.db		$f0
		.db		LOW(tune_Channel000)
		.db		HIGH(tune_Channel000)
		.db		$e5
		.db		$00
		.db		$e6
		.db		$00
		.db		$dc
		.db		$1c
		.db		$d4
		.db		$10
		.db		$30
		.db		$30
		.db		$30
tune_top:
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$80
		.db		$60
		.db		$ef
		.db		LOW(tune_top)
		.db		HIGH(tune_top)
		.db		$ff
tune_bass:
		.db		$f0
		.db		LOW(tune_Channel000)
		.db		HIGH(tune_Channel000)
		.db		$e5
		.db		$00
		.db		$dc
		.db		$18
		.db		$d2
		.db		$e3
		.db		$04
		.db		$10
		.db		$18
		.db		$80
		.db		$18
		.db		$e4
		.db		$10
		.db		$c0
		.db		$ff
tune_Channel001:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
tune_fx:
		.db		$f0
		.db		LOW(tune_Channel001)
		.db		HIGH(tune_Channel001)
		.db		$e5
		.db		$00
		.db		$e6
		.db		$01
		.db		$d6
		.db		$10
		.db		$0c
		.db		$50
		.db		$0c
		.db		$ff
tune_WAVE_TAB:
tune_square:					;0
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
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
;----- end square ----
;-----end WAVE_TAB -----

tune_FREQ_TAB:
tune_pluck:					;0
	.db	$FB
	.db	$e0
	.db	$fc
	.db	$FC
	.db	$00
	.db	$7c
	.db	$14
	.db	$d4
	.db	$fe
	.db	$ff
;---- end pluck -----
;----END FREQ_TAB----


tune_PITCH_IX:		=		$0000
tune_FREQ_IX:
		.db		LOW(tune_pluck)
		.db		HIGH(tune_pluck)
;----END FREQ_IX----

tune_MODU_IX:		=		$0000
tune_DRUM_TAB:		=		$0000
tune_TEMPO:			=		$0096
tune_WAVE_BASE:		=		tune_square
		.db		LOW(tune_square)
		.db		HIGH(tune_square)
tune_N_WAVES:			=		1

;--------Begin tune--------
tune_tune:
		.db		$03
		.db		LOW(tune_lead)
		.db		HIGH(tune_lead)
		.db		LOW(tune_bass)
		.db		HIGH(tune_bass)
;--------End tune--------

;--------Begin blip--------
tune_blip:
		.db		$90
		.db		LOW(tune_fx)
		.db		HIGH(tune_fx)
;--------End blip--------

;-----------Track Index Table------------
tune_TRACK_IX:
		.db		LOW(tune_tune)
		.db		HIGH(tune_tune)
		.db		LOW(tune_blip)
		.db		HIGH(tune_blip)
;-----------End Track Index Table--------
