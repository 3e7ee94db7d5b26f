;----------header-----------
song_hdr:
		.db		LOW(song_TRACK_IX)
		.db		HIGH(song_TRACK_IX)
		.db		LOW(song_PITCH_IX)
		.db		HIGH(song_PITCH_IX)
		.db		LOW(song_FREQ_IX)
		.db		HIGH(song_FREQ_IX)
		.db		LOW(song_MODU_IX)
		.db		HIGH(song_MODU_IX)
		.db		LOW(song_DRUM_TAB)
		.db		HIGH(song_DRUM_TAB)
		.dw		song_TEMPO
		.dw		song_N_WAVES
		.db		LOW(song_WAVE_BASE)
		.db		HIGH(song_WAVE_BASE)
;--------end header ---------
song_Channel000:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
song_Channel001:
		.db		$f0
		.db		LOW(song_Channel000)
		.db		HIGH(song_Channel000)
song_top:
		.db		$db
		.db		$78
		.db		$e5
		.db		$00
		.db		$10
		.db		$30
		.db		$ef
		.db		LOW(song_top)
		.db		HIGH(song_top)
		.db		$ff
song_WAVE_TAB:
song_Wave000:					;0
	.db		$00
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
;----- end Wave000 ----
;-----end WAVE_TAB -----

song_PITCH_TAB:
song_Pitch000:				; 0
	.db	$02
	.db	$80
;----- end Pitch000 ----
;----end PITCH_TAB----

song_FREQ_TAB:
song_Freq000:					;0
	.db	$FC
	.db	$1f
	.db	$00
	.db	$ff
;---- end Freq000 -----
;----END FREQ_TAB----

song_MODU_TAB:
song_Mod000:					;0
	.db	$01
	.db	$80
;----- end Mod000 ----
;----end MODU_TAB----

;--------percussion-----------
song_perc000:
	.db	$f0
song_perc001:
	.db	$f0
song_perc002:
	.db	$f0
song_perc003:
	.db	$01
	.db	$f0
song_perc004:
	.db	$f0
song_perc005:
	.db	$f0
song_perc006:
	.db	$f0
song_perc007:
	.db	$f0
song_perc008:
	.db	$f0
song_perc009:
	.db	$f0
song_perc010:
	.db	$f0
song_perc011:
	.db	$f0
;--------end percussion-----------
song_PITCH_IX:
		.db		LOW(song_Pitch000)
		.db		HIGH(song_Pitch000)
;----end PITCH_IX----

song_FREQ_IX:
		.db		LOW(song_Freq000)
		.db		HIGH(song_Freq000)
;----END FREQ_IX----

song_MODU_IX:
		.db		LOW(song_Mod000)
		.db		HIGH(song_Mod000)
;----end MODU_IX----

song_DRUM_TAB:
		.db		LOW(song_perc003)
		.db		HIGH(song_perc003)
		.db		LOW(song_perc004)
		.db		HIGH(song_perc004)
		.db		LOW(song_perc005)
		.db		HIGH(song_perc005)
		.db		LOW(song_perc006)
		.db		HIGH(song_perc006)
		.db		LOW(song_perc007)
		.db		HIGH(song_perc007)
		.db		LOW(song_perc008)
		.db		HIGH(song_perc008)
		.db		LOW(song_perc009)
		.db		HIGH(song_perc009)
		.db		LOW(song_perc010)
		.db		HIGH(song_perc010)
		.db		LOW(song_perc011)
		.db		HIGH(song_perc011)
		.db		LOW(song_perc000)
		.db		HIGH(song_perc000)
		.db		LOW(song_perc001)
		.db		HIGH(song_perc001)
		.db		LOW(song_perc002)
		.db		HIGH(song_perc002)
song_TEMPO:			=		$0078
song_WAVE_BASE:		=		song_Wave000
		.db		LOW(song_Wave000)
		.db		HIGH(song_Wave000)
song_N_WAVES:			=		1

;--------Begin Track000--------
song_Track000:
		.db		$01
		.db		LOW(song_Channel001)
		.db		HIGH(song_Channel001)
;--------End Track000--------

;-----------Track Index Table------------
song_TRACK_IX:
		.db		LOW(song_Track000)
		.db		HIGH(song_Track000)
;-----------End Track Index Table--------
