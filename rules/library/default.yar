/*
    Quarry's default rules: well-known constants of cryptographic algorithms, each in both byte
    orders, so that tables and immediates are found whichever way a program stores them.
*/

rule AES_SBox : crypto aes
{
    meta:
        description = "AES S-box (forward substitution table)"
    strings:
        $sbox = { 63 7C 77 7B F2 6B 6F C5 30 01 67 2B FE D7 AB 76 CA 82 C9 7D FA 59 47 F0 }
    condition:
        $sbox
}

rule AES_Inverse_SBox : crypto aes
{
    meta:
        description = "AES inverse S-box"
    strings:
        $inv = { 52 09 6A D5 30 36 A5 38 BF 40 A3 9E 81 F3 D7 FB 7C E3 39 82 9B 2F FF 87 }
    condition:
        $inv
}

rule SHA256_Initial_Values : crypto hash sha256
{
    meta:
        description = "SHA-256 initial hash values"
    strings:
        $le0 = { 67 E6 09 6A }
        $le1 = { 85 AE 67 BB }
        $le2 = { 72 F3 6E 3C }
        $le3 = { 3A F5 4F A5 }
        $le4 = { 7F 52 0E 51 }
        $le5 = { 8C 68 05 9B }
        $le6 = { AB D9 83 1F }
        $le7 = { 19 CD E0 5B }
        $be0 = { 6A 09 E6 67 }
        $be1 = { BB 67 AE 85 }
        $be2 = { 3C 6E F3 72 }
        $be3 = { A5 4F F5 3A }
        $be4 = { 51 0E 52 7F }
        $be5 = { 9B 05 68 8C }
        $be6 = { 1F 83 D9 AB }
        $be7 = { 5B E0 CD 19 }
    condition:
        6 of ($le*) or 6 of ($be*)
}

rule SHA256_Round_Constants : crypto hash sha256
{
    meta:
        description = "SHA-256 round constants K"
    strings:
        $le = { 98 2F 8A 42 91 44 37 71 CF FB C0 B5 A5 DB B5 E9 }
        $be = { 42 8A 2F 98 71 37 44 91 B5 C0 FB CF E9 B5 DB A5 }
    condition:
        any of them
}

rule MD5_Initial_Values : crypto hash md5
{
    meta:
        description = "MD5 / SHA-1 initial chaining values"
    strings:
        $le0 = { 01 23 45 67 }
        $le1 = { 89 AB CD EF }
        $le2 = { FE DC BA 98 }
        $le3 = { 76 54 32 10 }
        $be0 = { 67 45 23 01 }
        $be1 = { EF CD AB 89 }
        $be2 = { 98 BA DC FE }
        $be3 = { 10 32 54 76 }
    condition:
        all of ($le*) or all of ($be*)
}

rule CRC32_Table : crypto checksum
{
    meta:
        description = "CRC-32 lookup table (polynomial 0xEDB88320)"
    strings:
        $le = { 00 00 00 00 96 30 07 77 2C 61 0E EE BA 51 09 99 }
        $be = { 00 00 00 00 77 07 30 96 EE 0E 61 2C 99 09 51 BA }
    condition:
        any of them
}
