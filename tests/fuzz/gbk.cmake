# The name codec on arbitrary bytes: as GBK to decode, as UTF-8 to encode.
suite_fuzz_target(fuzz_gbk_codec fuzz_gbk_codec.cpp suite_protocol)
