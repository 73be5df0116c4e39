//! Parse and serialize through the `url` crate, for the URL benchmark's floor.

use std::os::raw::c_char;
use url::Url;

unsafe fn text<'a>(data: *const c_char, len: usize) -> Option<&'a str> {
    std::str::from_utf8(std::slice::from_raw_parts(data as *const u8, len)).ok()
}

/// A parsed base URL, or null when it does not parse. Freed by `url_floor_free_base`.
#[no_mangle]
pub unsafe extern "C" fn url_floor_parse_base(data: *const c_char, len: usize) -> *mut Url {
    match text(data, len).and_then(|s| Url::parse(s).ok()) {
        Some(u) => Box::into_raw(Box::new(u)),
        None => std::ptr::null_mut(),
    }
}

#[no_mangle]
pub unsafe extern "C" fn url_floor_free_base(base: *mut Url) {
    if !base.is_null() {
        drop(Box::from_raw(base));
    }
}

/// Parses `data` against `base` (may be null) and returns the length of its href plus one, or 0
/// when it does not parse. The crate keeps the serialization as it parses, so reading the href
/// costs nothing more.
#[no_mangle]
pub unsafe extern "C" fn url_floor_href_size(
    data: *const c_char,
    len: usize,
    base: *const Url,
) -> usize {
    let input = match text(data, len) {
        Some(s) => s,
        None => return 0,
    };
    let parsed = Url::options().base_url(base.as_ref()).parse(input);
    match parsed {
        Ok(u) => u.as_str().len() + 1,
        Err(_) => 0,
    }
}

/// Copies the href of `data` parsed against `base` into `out` (at most `cap` bytes) and returns
/// its length plus one, or 0 when it does not parse.
#[no_mangle]
pub unsafe extern "C" fn url_floor_href(
    data: *const c_char,
    len: usize,
    base: *const Url,
    out: *mut c_char,
    cap: usize,
) -> usize {
    let input = match text(data, len) {
        Some(s) => s,
        None => return 0,
    };
    match Url::options().base_url(base.as_ref()).parse(input) {
        Ok(u) => {
            let href = u.as_str().as_bytes();
            let n = href.len().min(cap);
            std::ptr::copy_nonoverlapping(href.as_ptr(), out as *mut u8, n);
            href.len() + 1
        }
        Err(_) => 0,
    }
}
