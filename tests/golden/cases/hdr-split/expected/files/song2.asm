N_WAVES:			=		240

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
