# The hybrid scheduler's cost per job beside a plain std::thread pool.
if(TARGET Cuda)
  vesk_add_benchmark(bench_scheduler Cuda)
endif()
