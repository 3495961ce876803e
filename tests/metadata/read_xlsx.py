# Reads a workbook with openpyxl, a reader of the format that is not ours, and prints as JSON its sheet
# names, the first sheet's cells (per row, per column: null for no cell, else [data type, value]) and the
# first sheet's XML as stored. openpyxl hands inline strings over undecoded, so their `_xHHHH_` sequences
# are decoded here with openpyxl's own decoder of the format's escape, as a spreadsheet shows them.
import json
import sys
import zipfile

from openpyxl import load_workbook
from openpyxl.utils.escape import unescape

path = sys.argv[1]
book = load_workbook(path)
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        value = cell.value
        if isinstance(value, str):
            value = unescape(value)
        cells.append(None if value is None else [cell.data_type, value])
    rows.append(cells)
with zipfile.ZipFile(path) as archive:
    xml = archive.read("xl/worksheets/sheet1.xml").decode("utf-8")
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "xml": xml}))
