# Debian's hardening flags for everything we build: stack protector,
# glibc's checked functions (_FORTIFY_SOURCE), full RELRO with immediate
# binding, and position-independent programs. testing/install checks them in
# the installed binaries.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong)
# glibc's checks need the optimiser; unoptimised builds would only get its warning.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
