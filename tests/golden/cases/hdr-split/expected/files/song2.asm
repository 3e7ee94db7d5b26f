		.db		$00
;--------End Track000--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(Track000)
		.db		HIGH(Track000)
;-----------End Track Index Table--------
