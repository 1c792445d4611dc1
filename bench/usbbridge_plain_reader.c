/* The yardstick of the report benchmark: a plain libusb loop that reads the
 * same emulated device's interrupt reports with synchronous transfers.
 * Prints "ready", reads the count of reports given as its argument, prints
 * what it got, and ends when its standard input ends. */
#include <libusb.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 0;
    libusb_context* context = NULL;
    if (libusb_init(&context) != 0)
        return 1;
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x078C, 0x0700);
    if (!handle)
        return 1;
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0)
        return 1;
    printf("ready\n");
    fflush(stdout);
    int received = 0, outOfOrder = 0;
    unsigned char report[64];
    while (received < count) {
        int length = 0;
        if (libusb_interrupt_transfer(handle, 0x81, report, sizeof report, &length, 0) != 0)
            break;
        const int number = report[0] | report[1] << 8 | report[2] << 16 | report[3] << 24;
        outOfOrder += number != received;
        received++;
    }
    printf("received=%d outOfOrder=%d length=64\n", received, outOfOrder);
    fflush(stdout);
    while (getchar() != EOF)
        ;
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(context);
    return 0;
}
