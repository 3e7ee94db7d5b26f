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
		.db		$db
		.db		$78
		.db		$f1
		.db		$ff
song_hook:
		.db		$10
		.db		$30
		.db		$f1
		.db		$ff
song_Channel001:
		.db		$f0
		.db		LOW(song_Channel000)
		.db		HIGH(song_Channel000)
song_top:
		.db		$f0
		.db		LOW(song_hook)
		.db		HIGH(song_hook)
		.db		$ef
		.db		LOW(song_top)
		.db		HIGH(song_top)
		.db		$ff

song_PITCH_IX:		=		$0000
song_FREQ_IX:		=		$0000
song_MODU_IX:		=		$0000
song_DRUM_TAB:		=		$0000
song_TEMPO:			=		$0078
song_WAVE_BASE:		=		$0000
song_N_WAVES:		=		0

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
