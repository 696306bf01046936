// The poetry library: calendar, double hours, the poem catalogue and poem choice.
