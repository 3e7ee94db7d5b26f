Channel004:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
bass:
		.db		$f0
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
		.db		$10
		.db		$30
		.db		$ff
