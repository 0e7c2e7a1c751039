// Tests of the trelk2dat program follow.
