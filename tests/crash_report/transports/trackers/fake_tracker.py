"""A fake bug tracker on 127.0.0.1 serving the page flows of Mantis (/mantis/), Bugzilla
(/bugzilla/) and FogBugz (/fogbugz/) with in-memory issues, one user (reporter / s3cret) and no
sessions. Each stored issue is mirrored into <dir> as <tracker>-<id>-title, -description,
-attachment and -category (Mantis: the category, FogBugz: the area it was filed under). The forms
preselect a category (Mantis "General", FogBugz "Inbox: Misc"), which a report that names one not
on the form is filed under. GET /<tracker>/_close?id=N closes an issue.
Usage: fake_tracker.py <dir> <port file>"""
import email.parser, email.policy, html, http.server, os, sys, threading, urllib.parse

out_dir, port_file = sys.argv[1], sys.argv[2]
USER, PASSWORD = b"reporter", b"s3cret"
DESCRIPTION_TAIL = b"\r\nfirst = second\r\nlast line"  # the tracker's own text in the description
issues = {"mantis": {}, "bugzilla": {}, "fogbugz": {}}  # id -> dict(title, description, closed)
lock = threading.Lock()


def store(tracker, number, what, data):
    with open(os.path.join(out_dir, "%s-%d-%s" % (tracker, number, what)), "wb") as f:
        f.write(data)


def new_issue(tracker, title, description, attachment, category=None):
    number = len(issues[tracker]) + 1
    if category is not None:
        store(tracker, number, "category", category)
    issues[tracker][number] = {"title": title, "description": description + DESCRIPTION_TAIL, "closed": False}
    store(tracker, number, "title", title)
    store(tracker, number, "description", description + DESCRIPTION_TAIL)
    if attachment is not None:
        store(tracker, number, "attachment", attachment)
    return number


def update_issue(tracker, number, title, description):
    issue = issues[tracker][number]
    issue["title"], issue["description"] = title, description
    store(tracker, number, "title", title)
    store(tracker, number, "description", description)


def find(tracker, text):
    return [n for n, i in issues[tracker].items() if text and text in i["title"]]


def esc(data):
    return html.escape(data.decode("latin-1")).encode("latin-1")


def options(name, values, selected):
    items = b"".join(b'<option value="%s"%s>%s</option>' % (v, b" selected" if v == selected else b"", t)
                     for v, t in values)
    return b'<select name="%s">%s</select>' % (name, items)


def hidden(name, value):
    return b'<input type="hidden" name="%s" value="%s">' % (name, esc(value))


class Tracker(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body, status=200, headers=None):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.answer(b"moved", 302, {"Location": location})

    def form(self):
        """The request's fields (bytes -> bytes) and files (name -> bytes)."""
        url = urllib.parse.urlsplit(self.path)
        fields = {k.encode("latin-1"): v[0].encode("latin-1")
                  for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="latin-1").items()}
        files = {}
        if self.command == "POST":
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            kind = self.headers.get("Content-Type", "")
            if kind.startswith("multipart/form-data"):
                head = ("Content-Type: %s\r\n\r\n" % kind).encode()
                msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
                for part in msg.iter_parts():
                    name = part.get_param("name", header="content-disposition").encode("latin-1")
                    data = part.get_payload(decode=True) or b""
                    if part.get_filename() is not None:
                        files[name] = data
                    else:
                        fields[name] = data
            else:
                for k, v in urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True,
                                                  encoding="latin-1").items():
                    fields[k.encode("latin-1")] = v[0].encode("latin-1")
        tracker, _, page = url.path.strip("/").partition("/")
        return tracker, page, fields, files

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def route(self):
        tracker, page, fields, files = self.form()
        with lock:
            if tracker not in issues:
                return self.answer(b"no such tracker", 404)
            if page == "_close":
                issues[tracker][int(fields[b"id"])]["closed"] = True
                return self.answer(b"closed")
            handler = getattr(self, "%s_%s" % (tracker, page.replace(".", "_")), None)
            if handler is None:
                return self.answer(b"not found", 404)
            handler(fields, files)

    # --- Mantis: its pages are UTF-8
    def mantis_login_php(self, f, _):
        if f.get(b"username") == USER and f.get(b"password") == PASSWORD:
            return self.redirect("/mantis/login_select_proj_page.php")
        self.answer(b"<p>Your account may be disabled or the username/password you entered is incorrect.</p>")

    def mantis_login_select_proj_page_php(self, f, _):
        self.answer(b"<form>" + options(b"project_id", [(b"1", b"Other"), (b"7", b"Brisavel")], b"1") + b"</form>")

    def mantis_set_project_php(self, f, _):
        self.redirect("/mantis/my_view_page.php?project=" + f.get(b"project_id", b"").decode())

    def mantis_my_view_page_php(self, f, _):
        names = {b"7": b"Brisavel", b"1": b"Other"}
        chosen = f.get(b"project", b"")
        self.answer(options(b"project_id", [(chosen, names.get(chosen, b"?"))], chosen))

    def mantis_view_all_set_php(self, f, _):
        self.redirect("/mantis/view_all_bug_page.php?search=" + urllib.parse.quote(f.get(b"search", b"")))

    def mantis_view_all_bug_page_php(self, f, _):
        hits = find("mantis", f.get(b"search"))
        self.answer(b'<input type="submit" name="reset_query_button" value="Reset">' +
                    b"".join(b'<a href="bug_update_page.php?bug_id=%d">%d</a>' % (n, n) for n in hits))

    def mantis_bug_report_advanced_page_php(self, f, _):
        self.answer(b"<form>" + hidden(b"m_id", b"0") + hidden(b"project_id", b"7") +
                    options(b"handler_id", [(b"0", b""), (b"5", b"dev")], b"0") +
                    options(b"category", [(b"", b"(select)"), (b"crash", b"Crashes"), (b"1", b"General")], b"1") +
                    options(b"severity", [(b"50", b"minor"), (b"80", b"crash")], b"50") +
                    options(b"priority", [(b"30", b"normal")], b"30") + hidden(b"report_stay", b"1") +
                    b'<input name="file" type="file"></form>')

    def mantis_bug_report_php(self, f, files):
        if f.get(b"category") not in (b"crash", b"1") or f.get(b"project_id") != b"7":
            return self.answer(b"APPLICATION ERROR #11: a necessary field was empty")
        n = new_issue("mantis", f[b"summary"], f[b"description"], files.get(b"file"), f[b"category"])
        self.answer(b'Operation successful. <a href="view.php?id=%d">View</a>' % n)

    def mantis_bug_update_page_php(self, f, _):
        n = int(f[b"bug_id"])
        i = issues["mantis"][n]
        self.answer(b"<form>" + hidden(b"bug_id", b"%d" % n) + hidden(b"update_mode", b"1") +
                    b'<input type="text" name="summary" value="%s">' % esc(i["title"]) +
                    options(b"status", [(b"50", b"assigned"), (b"80", b"resolved")], b"80" if i["closed"] else b"50") +
                    options(b"severity", [(b"50", b"minor")], b"50") + options(b"category", [(b"crash", b"Crashes")], b"crash") +
                    b"<textarea name=\"description\" cols=\"80\">%s</textarea>" % esc(i["description"]) +
                    b"<textarea name=\"additional_information\"></textarea></form>")

    def mantis_bug_update_php(self, f, _):
        n = int(f[b"bug_id"])
        update_issue("mantis", n, f[b"summary"], f.get(b"description", b""))
        self.redirect("/mantis/view.php?id=%d" % n)

    def mantis_view_php(self, f, _):
        self.answer(b'<a href="view.php?id=%s">issue</a>' % f.get(b"id", b""))

    # --- Bugzilla
    def bugzilla_enter_bug_cgi(self, f, _):
        if self.command == "POST":
            ok = f.get(b"Bugzilla_login") == USER and f.get(b"Bugzilla_password") == PASSWORD
            return self.answer(b'<a href="relogin.cgi">Log out</a>' if ok else b"Invalid Username Or Password")
        self.answer(b'<form action="post_bug.cgi">' + hidden(b"product", f.get(b"product", b"")) +
                    options(b"version", [(b"1.2", b"1.2")], b"1.2") + options(b"component", [(b"core", b"core")], b"core") +
                    hidden(b"bug_status", b"NEW") + b"</form>")

    def bugzilla_buglist_cgi(self, f, _):
        hits = find("bugzilla", f.get(b"content"))
        self.answer(b'<a href="query.cgi?format=advanced">Edit Search</a>' +
                    b"".join(b'<a href="show_bug.cgi?id=%d">%d</a>' % (n, n) for n in hits))

    def bugzilla_post_bug_cgi(self, f, _):
        if f.get(b"product") != b"Brisavel" or f.get(b"component") != b"core":
            return self.answer(b"You must choose a component")
        n = new_issue("bugzilla", f[b"short_desc"], f[b"comment"], None)
        self.answer(b'<a href="show_bug.cgi?id=%d">Bug %d</a> Submitted' % (n, n) + hidden(b"id", b"%d" % n))

    def bugzilla_attachment_cgi(self, f, files):
        n = int(f[b"bugid"])
        if b"data" in files:  # a file part, even an empty one
            store("bugzilla", n, "attachment", files[b"data"])
        self.answer(b'<a href="attachment.cgi?id=1">Attachment #1</a> to bug %d created' % n)

    def bugzilla_show_bug_cgi(self, f, _):
        n = int(f[b"id"])
        i = issues["bugzilla"][n]
        self.answer(b'<form name="changeform">' + hidden(b"form_name", b"process_bug") + hidden(b"id", b"%d" % n) +
                    hidden(b"delta_ts", b"2026-12-12") + b'<input name="short_desc" value="%s">' % esc(i["title"]) +
                    options(b"product", [(b"Brisavel", b"Brisavel")], b"Brisavel") +
                    b'<textarea name="comment"></textarea>' +
                    b'<pre class="bz_comment_text">%s</pre>' % esc(i["description"]) +
                    b'<input type="radio" name="knob" value="%s"></form>' % (b"REOPEN" if i["closed"] else b"resolve"))

    def bugzilla_process_bug_cgi(self, f, _):
        n = int(f[b"id"])
        update_issue("bugzilla", n, f[b"short_desc"], issues["bugzilla"][n]["description"])
        self.answer(b'Changes submitted for <a href="show_bug.cgi?id=%d">bug %d</a>' % (n, n))

    # --- FogBugz: one page, told apart by its fields
    def fogbugz_default_asp(self, f, files):
        pre, command = f.get(b"pre"), f.get(b"command")
        if pre == b"preLogon":
            ok = f.get(b"sPerson") == USER and f.get(b"sPassword") == PASSWORD and b"ID" not in f
            return self.answer(b'<a href="default.asp?pre=preLogOff">Log Off</a>' if ok else b"Incorrect password")
        if pre == b"preSearch":
            hits = find("fogbugz", f.get(b"searchFor"))
            return self.answer(b'<a href="default.asp?pg=pgList&amp;searchFor=x">again</a>' +
                               b"".join(b'<a href="default.asp?pg=pgEditBug&amp;command=edit&amp;ixBug=%d">%d</a>' % (n, n)
                                        for n in hits))
        if pre == b"preSubmitBug":
            if f.get(b"ixBug", b"0") == b"0":
                if f.get(b"ixProject") != b"4" or f.get(b"ixArea") not in (b"10", b"12"):
                    return self.answer(b"Choose a project and area")
                n = new_issue("fogbugz", f[b"sTitle"], f[b"sEvent"], files.get(b"File1"), f[b"ixArea"])
            else:
                n = int(f[b"ixBug"])
                update_issue("fogbugz", n, f[b"sTitle"], issues["fogbugz"][n]["description"])
            return self.answer(b'<a href="default.asp?command=resolve&amp;ixBug=%d">Resolve</a>' % n)
        if command in (b"new", b"edit"):
            n = int(f.get(b"ixBug", b"0"))
            i = issues["fogbugz"].get(n, {"title": b"", "description": b"", "closed": False})
            return self.answer(
                b"<form>" + hidden(b"command", command) + hidden(b"ixBug", b"%d" % n) +
                hidden(b"dtTimeStamp", b"1765500000") + b'<input type="text" name="sTitle" value="%s">' % esc(i["title"]) +
                options(b"ixProject", [(b"1", b"Inbox"), (b"4", b"Brisavel")], b"4" if n else b"1") +
                options(b"ixArea", [(b"10", b"Inbox: Misc"), (b"12", b"Brisavel: Crashes")], b"12" if n else b"10") +
                options(b"ixPersonAssignedTo", [(b"2", b"Up For Grabs")], b"2") +
                options(b"ixCategory", [(b"1", b"Bug")], b"1") + options(b"ixFixFor", [(b"1", b"Undecided")], b"1") +
                (b'<a href="default.asp?pg=pgEditReleaseNotes&amp;ixBug=%d">notes</a>' % n if i["closed"] else b"") +
                b'<input type="file" name="File1"><input type="submit" name="OK" value="OK"></form>')
        self.answer(b"unknown request", 400)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tracker)
server.daemon_threads = True
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
