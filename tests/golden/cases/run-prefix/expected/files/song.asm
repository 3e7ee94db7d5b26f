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
		.db		$10
		.db		$30
		.db		$ff

song_PITCH_IX:		=		$0000
song_FREQ_IX:		=		$0000
song_MODU_IX:		=		$0000
song_DRUM_TAB:		=		$0000
song_TEMPO:			=		$0000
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
