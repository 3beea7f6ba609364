// The native commands the page calls, by their names in the host's command
// table; every call names its command through these.

export const ENGINE_RANK = 'engine_rank';
export const ENGINE_ADVISE = 'engine_advise';
export const CHECK_AND_UPDATE = 'check_and_update';
export const GET_DEVICE_SIGNER_INFO = 'get_device_signer_info';
export const SIGN_INTEGRITY_PAYLOAD = 'sign_integrity_payload';
export const VERIFY_INTEGRITY_PAYLOAD = 'verify_integrity_payload';
export const EXPORT_BACKUP_JSON = 'export_backup_json';
export const EXPORT_CASE_PDF = 'export_case_pdf';
// A window command: the window's save dialog.
export const SAVE_DIALOG = 'dialog|save';
