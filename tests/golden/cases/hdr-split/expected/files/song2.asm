;-----------End Track Index Table--------
