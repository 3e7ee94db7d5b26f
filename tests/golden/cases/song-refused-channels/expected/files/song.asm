Channel000:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel001:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$10
		.db		$30
		.db		$ff
Channel002:
		.db		$50
		.db		$30
		.db		$f1
		.db		$ff
Channel003:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel004:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
		.db		$80
		.db		$30
		.db		$ff
