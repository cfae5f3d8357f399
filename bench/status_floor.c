/* The floor of `brenvik-zezo status`: only what the command must do. Lists the serial
 * ports with libserialport, picks the pad (a USB port of vendor 0x239A or 0x2E8A, the
 * one whose name ends in the highest number), prints its name or "not connected". */

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <libserialport.h>

static long trailing_number(const char *name) {
    const char *end = name + strlen(name);
    const char *digits = end;
    while (digits > name && isdigit((unsigned char)digits[-1])) --digits;
    return digits < end ? strtol(digits, NULL, 10) : -1;
}

int main(void) {
    struct sp_port **ports;
    if (sp_list_ports(&ports) != SP_OK) return 2;
    const char *pad = NULL;
    for (int i = 0; ports[i]; ++i) {
        int vendor = 0;
        int product = 0;
        if (sp_get_port_transport(ports[i]) != SP_TRANSPORT_USB ||
            sp_get_port_usb_vid_pid(ports[i], &vendor, &product) != SP_OK || (vendor != 0x239A && vendor != 0x2E8A))
            continue;
        const char *name = sp_get_port_name(ports[i]);
        if (!pad || trailing_number(name) >= trailing_number(pad)) pad = name;
    }
    puts(pad ? pad : "not connected");
    sp_free_port_list(ports);
    return pad ? 0 : 2;
}
