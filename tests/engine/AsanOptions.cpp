// Part buffers above 12 MiB cannot be allocated in this test program, so a file with many
// channels makes the loader meet a real allocation failure (tests skip it without ASan).
// Allocations that fail return null instead of ending the program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=12";
}
