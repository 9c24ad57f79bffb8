# The program's version resource: every field lives here and nowhere else. From it the build
# makes the Windows VERSIONINFO script (tavik.rc), the application's name and version for Qt
# (version_info.h) and the desktop entry (tavik.desktop).
set(TAVIK_FILE_VERSION_NUMBERS 1,2,3,6)
set(TAVIK_PRODUCT_VERSION_NUMBERS 1,2,3,6)
set(TAVIK_LANGUAGE_ID 0x0411)     # Japanese
set(TAVIK_CODE_PAGE 932)          # Shift_JIS
set(TAVIK_STRING_BLOCK 041103A4)  # language and code page, as the string table names them

set(TAVIK_COMPANY_NAME "")
set(TAVIK_FILE_DESCRIPTION "EUC <-> SJIS ")
set(TAVIK_FILE_VERSION "1.2.3.6")
set(TAVIK_INTERNAL_NAME "")
set(TAVIK_LEGAL_COPYRIGHT "(C) 2026 Tavik")
set(TAVIK_LEGAL_TRADEMARKS "")
set(TAVIK_ORIGINAL_FILENAME "Tavik.exe")
set(TAVIK_PRODUCT_NAME "Tavik")
set(TAVIK_PRODUCT_VERSION "1.0.0.0")
set(TAVIK_COMMENTS "Drag , Drop and Conversion!")
