/* Linker script fragment for the permitctl executable (src/CMakeLists.txt).

   The static constructors of gRPC and the libraries only gRPC uses (a few
   hundred: trace flags, registries, iostream set-up) are collected here
   instead of in .init_array, so the C library does not run them at start.
   rpc::start_network_libraries() runs them, in link order, before the
   first channel is made; a run that never reaches the network skips them.
   None of these libraries has constructors with a priority or in .ctors;
   any that appear stay in .init_array and run at start as usual. */
SECTIONS
{
  .permitctl_network_init :
  {
    PROVIDE_HIDDEN (__permitctl_network_init_start = .);
    KEEP (*libgrpc++_unsecure.a:*(.init_array))
    KEEP (*libgrpc_unsecure.a:*(.init_array))
    KEEP (*libgpr.a:*(.init_array))
    KEEP (*libupb.a:*(.init_array))
    KEEP (*libaddress_sorting.a:*(.init_array))
    KEEP (*libcares.a:*(.init_array))
    KEEP (*libre2.a:*(.init_array))
    KEEP (*libabsl_*.a:*(.init_array))
    PROVIDE_HIDDEN (__permitctl_network_init_end = .);
  }
}
INSERT BEFORE .init_array;
