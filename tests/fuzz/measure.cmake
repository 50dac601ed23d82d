# The test data file reader, on arbitrary bytes with and without a linked instrument.
suite_fuzz_target(fuzz_test_data_file fuzz_test_data_file.cpp suite_measure)
# The session journal reader, on arbitrary bytes; what it restores journals back unchanged.
suite_fuzz_target(fuzz_session_journal fuzz_session_journal.cpp suite_measure)
