# The simulator's instrument state machine on arbitrary fault texts and frames.
suite_fuzz_target(fuzz_sim_instrument fuzz_sim_instrument.cpp suite_sim)
